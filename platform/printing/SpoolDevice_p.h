// The spool file as the PDF writer writes it: its many small writes gathered into blocks, and the
// first error of a write or of the close kept, so that a document cut short (a full disk) is never
// taken for a whole one. The writer itself does not look at what its writes return.
#pragma once

#include <QIODevice>
#include <string>

namespace kx {

class TSpoolDevice : public QIODevice {
public:
    // Takes the descriptor of the spool file, open for writing, and closes it.
    explicit TSpoolDevice(int fd);
    ~TSpoolDevice() override;
    TSpoolDevice(const TSpoolDevice&) = delete;
    TSpoolDevice& operator=(const TSpoolDevice&) = delete;

    // Writes what is gathered and closes the file; the first error met (an errno value), 0 when
    // every byte reached the file.
    int Finish();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    void Flush();
    // Writes the bytes to the file unless an error was met; the first error is kept.
    void Write(const char* data, std::size_t size);
    int FFd;
    int FError = 0;
    std::string FBuffer;
};

} // namespace kx
