// The engine's own classes: the readers and writers of RTF, HTML and plain text under their class
// names, the embedded-object classes, and the hooks through which the RTF reader hands its pictures,
// objects and fields to them. The document store finds readers and writers only by class name, so
// these must be registered before a store loads or saves: the view's engines register them when they
// are made; any other program (a test, a fuzz target, a benchmark) calls RteRegisterEngineClasses
// once before it loads through a bare store.
#pragma once

namespace kx {

// Registers the readers, the writers and the object classes and fills the RTF reader's object hooks,
// once, in that order; later calls do nothing. Classes an application registered under the same
// names before stay.
void RteRegisterEngineClasses();

// Fills the RTF reader's object hooks: pictures become objects of the class registered for their
// format, stored objects are read from their object data, other fields become field objects. Part
// of RteRegisterEngineClasses.
void RteInstallReaderHooks();

} // namespace kx
