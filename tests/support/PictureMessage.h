// An HTML e-mail message that shows one picture, sent with it as a "cid:" part in base64, for the
// tests and benchmarks of what a mail's picture costs.
#pragma once

#include <QByteArray>

#include <string>

namespace kx::test {

// The bytes in base64, in lines of 76 characters as mail programs write them.
inline std::string Base64Lines(const std::string& bytes) {
    const std::string b64 = QByteArray::fromStdString(bytes).toBase64().toStdString();
    std::string lines;
    for (std::size_t at = 0; at < b64.size(); at += 76)
        lines += b64.substr(at, 76) + "\r\n";
    return lines;
}

// A message whose page reads "Picture" above the picture (of the MIME type, under the file name),
// the image tag taking the attributes given (" width=\"600\"").
inline std::string MessageShowingPicture(const std::string& type, const std::string& name,
                                         const std::string& bytes, const std::string& attributes = "") {
    return "From: Sender <sender@example.com>\r\nSubject: Picture\r\n"
           "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n"
           "--B\r\nContent-Type: text/html\r\n\r\n"
           "<html><body><p>Picture</p><img src=\"cid:pic@x\"" +
           attributes +
           "></body></html>\r\n"
           "--B\r\nContent-Type: " +
           type + "; name=\"" + name +
           "\"\r\nContent-ID: <pic@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(bytes) +
           "--B--\r\n";
}

} // namespace kx::test
