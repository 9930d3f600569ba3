// Hands work from a worker thread to the user-interface thread. The calls wait in a queue of our
// own, guarded by a mutex, and a queued call of a method without data wakes the user-interface
// thread to run them; so everything a worker hands over is visibly synchronised (also for
// ThreadSanitizer, which does not see the locks inside Qt's event queue).
#pragma once

#include <functional>

namespace kx {

class TMainThreadQueue {
public:
    // Makes the queue's receiver; called on the user-interface thread before any worker posts.
    static void Prepare();
    // Queues call to run on the user-interface thread on a later turn of its event loop.
    static void Post(std::function<void()> call);
};

} // namespace kx
