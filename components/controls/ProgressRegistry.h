// Lets library routines drive any progress-showing control without knowing its class: a class is
// registered with the names of its maximum, minimum and current-value properties, and the setters
// write the property of that name through the control's meta-object. The progress bar is
// registered from the start ("maximum", "minimum", "value").
#pragma once

#include <string>

class QObject;
struct QMetaObject;

namespace kx {

// A later registration wins; a registration for a subclass overrides its base's.
void RegisterProgressControl(const QMetaObject* controlClass, const std::string& maxProp,
                             const std::string& minProp, const std::string& progressProp);
// Removes the entries of the class and of every class that inherits from it.
void UnRegisterProgressControl(const QMetaObject* controlClass);
bool SupportsProgressControl(const QObject* control);
// True when the value was written (a registered control with an integer property of that name).
bool SetProgressMax(QObject* control, int value);
bool SetProgressMin(QObject* control, int value);
bool SetProgressValue(QObject* control, int value);

} // namespace kx
