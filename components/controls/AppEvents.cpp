#include "components/controls/AppEvents.h"

#include "platform/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kx {

namespace {

// The shared dispatcher: the registered components in creation order and the application handler
// that was in place when the first one arrived.
class TAppEventList : public QObject {
public:
    void Add(TAppEvents* events) {
        if (std::find(FList.begin(), FList.end(), events) != FList.end())
            return;
        FList.push_back(events);
        if (events->ComponentState() & csDesigning)
            return;
        if (FList.size() == 1)
            Install();
    }

    void Remove(TAppEvents* events) {
        std::erase(FList, events);
        if (FList.empty() && FInstalled)
            Uninstall();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (FInMessage)
            return false;
        (void)watched;
        TMessage msg;
        msg.Msg = static_cast<unsigned>(event->type());
        msg.Event = event;
        bool handled = false;
        FInMessage = true;
        try {
            Walk(
                &TAppEvents::OnMessage, [&](TAppEvents* e) { e->OnMessage(msg, handled); },
                [&] { return handled; });
        } catch (...) {
            FInMessage = false;
            throw;
        }
        FInMessage = false;
        return handled;
    }

private:
    // Visits the components from the newest to the oldest; returns true when the walk passed the
    // first one (so that the saved handler is due).
    template <class Member, class Call, class Stop> bool Walk(Member member, Call call, Stop stop) {
        const std::vector<TAppEvents*> list = FList; // a handler may free a component
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            TAppEvents* events = *it;
            if (std::find(FList.begin(), FList.end(), events) == FList.end())
                continue;
            if ((events->*member))
                call(events);
            if (!events->Chained || stop())
                return false;
        }
        return true;
    }
    template <class Member, class Call> bool Walk(Member member, Call call) {
        return Walk(member, call, [] { return false; });
    }

    void Install() {
        FSavedException = Application()->OnException;
        Application()->OnException = [this](const std::exception& e) { DoException(e); };
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            FConnections.push_back(QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                                                    [this](Qt::ApplicationState state) { DoState(state); }));
            FConnections.push_back(QObject::connect(app, &QApplication::focusChanged, this, [this] {
                Walk(&TAppEvents::OnActiveControlChange, [](TAppEvents* e) { e->OnActiveControlChange(e); });
            }));
            FConnections.push_back(QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this] {
                Walk(&TAppEvents::OnActiveFormChange, [](TAppEvents* e) { e->OnActiveFormChange(e); });
            }));
            app->installEventFilter(this);
        }
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            FConnections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                                    [this] { DoIdle(); }));
        FInstalled = true;
    }

    // The application's slots are cleared, not given back their former handlers.
    void Uninstall() {
        Application()->OnException = nullptr;
        FSavedException = nullptr;
        for (const auto& connection : FConnections)
            QObject::disconnect(connection);
        FConnections.clear();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        FInstalled = false;
    }

    void DoException(const std::exception& e) {
        bool called = false;
        const bool passed = Walk(&TAppEvents::OnException, [&](TAppEvents* events) {
            called = true;
            events->OnException(events, e);
        });
        if (passed && FSavedException) {
            FSavedException(e);
            called = true;
        }
        if (!called)
            Application()->ShowException(e);
    }

    void DoState(Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Walk(&TAppEvents::OnActivate, [](TAppEvents* e) { e->OnActivate(e); });
        else if (state == Qt::ApplicationInactive)
            Walk(&TAppEvents::OnDeactivate, [](TAppEvents* e) { e->OnDeactivate(e); });
    }

    void DoIdle() {
        if (FInIdle)
            return;
        FInIdle = true;
        bool done = true;
        try {
            Walk(&TAppEvents::OnIdle, [&](TAppEvents* e) { e->OnIdle(e, done); });
        } catch (const std::exception& e) {
            Application()->HandleException(e);
        }
        FInIdle = false;
        if (!done)
            QTimer::singleShot(0, this, [] {}); // wakes the loop for another idle call
    }

    std::vector<TAppEvents*> FList;
    std::function<void(const std::exception&)> FSavedException;
    std::vector<QMetaObject::Connection> FConnections;
    bool FInstalled = false;
    bool FInMessage = false;
    bool FInIdle = false;
};

TAppEventList& AppEventList() {
    static TAppEventList* list = new TAppEventList(); // lives as long as the process
    return *list;
}

} // namespace

TAppEvents::TAppEvents(TComponent* owner) : TComponent(owner) {
    AppEventList().Add(this);
}

TAppEvents::~TAppEvents() {
    AppEventList().Remove(this);
}

int TAppEvents::GetMouseDragThreshold() const {
    if (ComponentState() & csDesigning || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return FMouseDragThreshold;
    return QApplication::startDragDistance();
}

void TAppEvents::SetMouseDragThreshold(int value) {
    FMouseDragThreshold = value;
    if (!(ComponentState() & csDesigning) && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setStartDragDistance(value);
}

void TAppEvents::Loaded() {
    TComponent::Loaded();
    SetMouseDragThreshold(FMouseDragThreshold);
}

} // namespace kx
