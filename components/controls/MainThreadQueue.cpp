/*
 * Post appends calls to a process-wide vector under a mutex and asks the receiver to Drain only
 * when the vector was empty. Drain swaps the whole batch out under the lock and runs it outside
 * the lock, in the order the calls were posted.
 */
#include "components/controls/MainThreadQueue.h"

#include <QCoreApplication>
#include <QObject>

#include <mutex>
#include <vector>

namespace kx {

namespace {

std::mutex QueueMutex;
std::vector<std::function<void()>> Queue;

// Lives on the user-interface thread; its slot runs whatever the workers queued.
class TQueueReceiver : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Drain() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(QueueMutex);
            calls.swap(Queue);
        }
        for (auto& call : calls)
            call();
    }
};

TQueueReceiver* Receiver() {
    static TQueueReceiver* receiver = new TQueueReceiver(); // lives as long as the process
    return receiver;
}

} // namespace

void TMainThreadQueue::Prepare() {
    Receiver();
}

void TMainThreadQueue::Post(std::function<void()> call) {
    if (QCoreApplication::instance() == nullptr)
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(QueueMutex);
        // A call posted while a Drain is pending joins that batch. A call posted after the swap
        // finds the vector empty and queues a new Drain.
        wake = Queue.empty();
        Queue.push_back(std::move(call));
    }
    if (wake)
        QMetaObject::invokeMethod(Receiver(), "Drain", Qt::QueuedConnection);
}

} // namespace kx

#include "MainThreadQueue.moc"
