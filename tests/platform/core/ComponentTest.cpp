/*
 * Tests the component tree. An owner frees what it owns, and removal notices reach the owner's
 * tree and the components that asked for them. Names must be identifiers, compared without case
 * and unique under one owner. Properties are published through Qt's meta-object. Classes are
 * registered and looked up by name without regard to case. TProbe writes its own destruction and
 * every removal it hears of into a shared vector, so each test can compare the exact order.
 */
#include "platform/core/Component.h"

#include <gtest/gtest.h>

#include <QMetaProperty>

#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

// Records every notice it receives and what it was told at destruction, in a shared log.
class TProbe : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Interval READ GetInterval WRITE SetInterval)
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
public:
    // The log is optional; with a null log the probe records nothing.
    explicit TProbe(TComponent* owner, std::vector<std::string>* log = nullptr)
        : TComponent(owner), FLog(log) {}
    // The line is written in the probe's own destructor, before the base class runs, so "free X"
    // comes before any notice about X.
    ~TProbe() override {
        if (FLog)
            FLog->push_back("free " + GetName());
    }

    int GetInterval() const { return FInterval; }
    void SetInterval(int value) { FInterval = value; }
    QString GetCaption() const { return FCaption; }
    void SetCaption(const QString& value) { FCaption = value; }

    TComponent* Reference = nullptr; // a component this one points to, cleared when it goes

protected:
    // The base handling runs first, and then a reference to the component that is going is
    // cleared.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove && component == Reference)
            Reference = nullptr;
        // Only removals are logged, so the logs below hold just the freeing order and the notices.
        if (FLog && operation == opRemove)
            FLog->push_back(GetName() + " hears " + component->GetName() + " go");
    }

private:
    std::vector<std::string>* FLog;
    // Starts at 1000, which the property test reads back.
    int FInterval = 1000;
    QString FCaption;
};

TEST(Component, OwnerFreesItsComponentsAndHearsThemGo) {
    std::vector<std::string> log;
    auto* owner = new TProbe(nullptr, &log);
    owner->SetName("Form");
    auto* a = new TProbe(owner, &log);
    a->SetName("A");
    auto* b = new TProbe(owner, &log);
    b->SetName("B");
    auto* inner = new TProbe(b, &log);
    inner->SetName("Inner");

    // Owned components are indexed in the order they were created.
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    // An index past the last one throws EListError.
    EXPECT_THROW(owner->Components(2), EListError);
    EXPECT_EQ(b->Owner(), owner);
    // The owner is also the Qt parent.
    EXPECT_EQ(b->parent(), owner);
    // FindComponent ignores case ("b" finds B) but searches only direct children, so Inner under B
    // is not found.
    EXPECT_EQ(owner->FindComponent("inner"), nullptr); // only its own components
    EXPECT_EQ(owner->FindComponent("b"), b);

    delete a; // the owner tells everything it owns, down the tree, and forgets it
    // A's own line comes first. Then the notice runs down the owner's tree: Inner, then B, then
    // Form itself.
    EXPECT_EQ(log,
              (std::vector<std::string>{"free A", "Inner hears A go", "B hears A go", "Form hears A go"}));
    EXPECT_EQ(owner->ComponentCount(), 1);

    log.clear();
    delete owner; // the last owned component goes first, each one's own first
    // Form's line comes first because its destructor body runs before the base frees what it owns.
    // No removal notices appear while the owner itself is going.
    EXPECT_EQ(log, (std::vector<std::string>{"free Form", "free B", "free Inner"}));
}

TEST(Component, DestroyingStateReachesOwnedComponents) {
    struct TWatcher : TComponent {
        using TComponent::TComponent;
        TComponentState* Seen = nullptr;
        // Seen must be set before the watcher is destroyed, because it is written through without
        // a check.
        ~TWatcher() override { *Seen = ComponentState(); }
    };
    TComponentState seen;
    auto owner = std::make_unique<TComponent>(nullptr);
    // The owner starts both loading and designing, and the flags are combined.
    owner->SetComponentState(csLoading | csDesigning);
    auto* w = new TWatcher(owner.get());
    w->Seen = &seen;
    EXPECT_TRUE(w->ComponentState().testFlag(csDesigning)); // taken over from the owner
    // Loaded clears csLoading and leaves csDesigning.
    owner->Loaded();
    EXPECT_FALSE(owner->ComponentState().testFlag(csLoading));
    EXPECT_TRUE(owner->ComponentState().testFlag(csDesigning));
    owner.reset();
    // By the time the owned watcher is destroyed, the owner's destroying flag has reached it.
    EXPECT_TRUE(seen.testFlag(csDestroying));
}

TEST(Component, FreeNotificationClearsReferencesAcrossOwners) {
    std::vector<std::string> log;
    TProbe formA(nullptr), formB(nullptr);
    auto* user = new TProbe(&formA, &log);
    user->SetName("User");
    auto* target = new TProbe(&formB, &log);
    target->SetName("Target");

    user->Reference = target;
    // The link is made between components under different owners, so the owners' trees alone would
    // never tell user.
    target->FreeNotification(user);
    // Deleting target sends user a removal notice, and that notice clears Reference.
    delete target;
    EXPECT_EQ(user->Reference, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"free Target", "User hears Target go"}));

    // After RemoveFreeNotification the user is no longer told.
    log.clear();
    target = new TProbe(&formB, &log);
    target->SetName("Target");
    user->Reference = target;
    target->FreeNotification(user);
    // Removing the link before the delete means no notice comes.
    target->RemoveFreeNotification(user);
    delete target;
    EXPECT_EQ(user->Reference, target); // dangling on purpose: no notice came
    EXPECT_EQ(log, std::vector<std::string>{"free Target"});

    // The notification runs both ways: the referenced component hears of the user going too.
    log.clear();
    auto* other = new TProbe(&formB, &log);
    other->SetName("Other");
    // The link set on other also makes other hear when user goes.
    other->FreeNotification(user);
    delete user;
    EXPECT_EQ(log, (std::vector<std::string>{"free User", "Other hears User go"}));
}

TEST(Component, NamesMustBeIdentifiersAndUniqueUnderOneOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("btnClose");
    EXPECT_EQ(a->GetName(), "btnClose");
    EXPECT_EQ(a->objectName(), QString("btnClose"));
    try {
        // Names are compared without case, so "BTNCLOSE" clashes with "btnClose".
        b->SetName("BTNCLOSE");
        FAIL() << "duplicate name accepted";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named BTNCLOSE already exists");
    }
    // A component may take its own name in another case, because only the other components count
    // as a clash.
    a->SetName("BtnClose"); // renaming in another case is fine
    EXPECT_EQ(a->GetName(), "BtnClose");
    try {
        b->SetName("1st button");
        FAIL() << "invalid name accepted";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "'1st button' is not a valid component name");
    }
    // A hyphen, a space, a dot and a non-ASCII byte are each refused.
    for (const char* bad : {"a-b", "a b", "x.y", "\xc3\xa9"})
        EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
    // A leading underscore and a digit after the first character are allowed.
    b->SetName("_btn2");
    // Empty names are exempt from the uniqueness check, and FindComponent never matches them.
    b->SetName(""); // empty names may repeat
    a->SetName("");
    EXPECT_EQ(owner.FindComponent(""), nullptr);

    TComponent loose1(nullptr), loose2(nullptr); // without an owner nothing clashes
    loose1.SetName("Same");
    loose2.SetName("Same");
}

TEST(Component, PublishedPropertiesThroughTheMetaObject) {
    TProbe probe(nullptr);
    // ClassName gives the C++ class name from the meta-object.
    EXPECT_EQ(probe.ClassName(), "TProbe");
    const QMetaObject* meta = probe.metaObject();
    const int index = meta->indexOfProperty("Interval");
    ASSERT_GE(index, 0);
    QMetaProperty interval = meta->property(index);
    EXPECT_EQ(interval.read(&probe).toInt(), 1000);
    // Writing through QMetaProperty calls SetInterval, as the getter shows.
    EXPECT_TRUE(interval.write(&probe, 250));
    EXPECT_EQ(probe.GetInterval(), 250);
    // setProperty by name reaches SetCaption in the same way.
    EXPECT_TRUE(probe.setProperty("Caption", QString("Stop printing")));
    EXPECT_EQ(probe.GetCaption(), QString("Stop printing"));
}

TEST(Component, ClassRegistry) {
    RegisterClass<TProbe>();
    // Registering the same class again is ignored.
    RegisterClass<TProbe>(); // again: nothing happens
    // A different factory under the same name in another case is refused.
    EXPECT_THROW(RegisterClass("tprobe", [](TComponent* o) -> TComponent* { return new TComponent(o); }),
                 EComponentError);

    // FindClass matches without regard to case.
    TComponentClass cls = FindClass("tPROBE");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->ClassName, "TProbe");
    TComponent owner(nullptr);
    // Create builds the class with the given owner, which frees it at the end of the test.
    TComponent* made = cls->Create(&owner);
    EXPECT_EQ(made->ClassName(), "TProbe");
    EXPECT_EQ(made->Owner(), &owner);

    RegisterClass("TPlain", [](TComponent* o) -> TComponent* { return new TComponent(o); });
    // GetClass returns the entry directly, and the factory registered for TPlain builds a plain
    // TComponent.
    EXPECT_EQ(GetClass("tplain")->Create(&owner)->ClassName(), "TComponent");

    // Both classes are removed so that a later run in the same process starts with an empty
    // registry.
    UnRegisterClass<TProbe>();
    UnRegisterClass("TPlain");
    EXPECT_EQ(GetClass("TProbe"), nullptr);
    try {
        // Where GetClass gives null, FindClass throws EClassNotFound.
        FindClass("TProbe");
        FAIL() << "unregistered class found";
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TProbe not found");
    }
}

} // namespace
} // namespace kx

#include "ComponentTest.moc"
