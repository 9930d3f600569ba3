/*
 * Checks that the progress registry writes maximum, minimum and value through the property names
 * registered per class: QProgressBar's own names by default, other names for a subclass, and none
 * once the base class is unregistered.
 */
#include "components/controls/ProgressRegistry.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// A progress bar subclass that shows its progress through properties of other names.
class TStepBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(int Steps READ Steps WRITE SetSteps)
    Q_PROPERTY(int Done READ Done WRITE SetDone)
    Q_PROPERTY(QString Text READ Label WRITE SetLabel)
public:
    int Steps() const { return FSteps; }
    void SetSteps(int v) { FSteps = v; }
    int Done() const { return FDone; }
    void SetDone(int v) { FDone = v; }
    // Label always returns an empty string and SetLabel ignores its input; "Text" is registered as
    // the minimum property, and it is a string.
    QString Label() const { return {}; }
    void SetLabel(const QString&) {}

private:
    int FSteps = 0;
    int FDone = 0;
};

} // namespace

TEST(ProgressRegistry, LookupWritingAndUnregistering) {
    QLabel label;
    EXPECT_FALSE(SupportsProgressControl(&label));
    EXPECT_FALSE(SetProgressValue(&label, 5));
    EXPECT_FALSE(SetProgressValue(nullptr, 5));

    QProgressBar bar;
    EXPECT_TRUE(SupportsProgressControl(&bar));
    EXPECT_TRUE(SetProgressMax(&bar, 50));
    EXPECT_TRUE(SetProgressMin(&bar, 10));
    EXPECT_TRUE(SetProgressValue(&bar, 20));
    EXPECT_EQ(bar.maximum(), 50);
    EXPECT_EQ(bar.minimum(), 10);
    EXPECT_EQ(bar.value(), 20);

    TStepBar steps;
    // The argument order is maximum, minimum, then value, as the default registration restores
    // with "maximum", "minimum", "value".
    RegisterProgressControl(&TStepBar::staticMetaObject, "Steps", "Text", "Done");
    EXPECT_TRUE(SetProgressMax(&steps, 7));
    EXPECT_TRUE(SetProgressValue(&steps, 3));
    EXPECT_FALSE(SetProgressMin(&steps, 1)); // not an integer property
    EXPECT_EQ(steps.Steps(), 7);
    EXPECT_EQ(steps.Done(), 3);
    EXPECT_TRUE(SetProgressValue(&bar, 30)); // plain bars keep their names
    EXPECT_EQ(bar.value(), 30);

    // Unregistering the base class also removes support for the subclass.
    UnRegisterProgressControl(&QProgressBar::staticMetaObject);
    EXPECT_FALSE(SupportsProgressControl(&bar));
    EXPECT_FALSE(SupportsProgressControl(&steps));
    // Re-registering QProgressBar under its own names restores the default for anything that runs
    // afterwards.
    RegisterProgressControl(&QProgressBar::staticMetaObject, "maximum", "minimum", "value");
    EXPECT_TRUE(SupportsProgressControl(&bar));
}

#include "ProgressRegistryTest.moc"
