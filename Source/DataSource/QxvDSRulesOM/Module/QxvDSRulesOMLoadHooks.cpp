// QxvDSRulesOMLoadHooks.cpp - the shared library's load and unload hooks.
//
// Only the shared library carries this file: tests link the component's
// objects statically and run start-up and shut-down themselves, with their
// own settings in place.
#include "Module/QxvDSRulesOM.h"

__attribute__((constructor)) static void QxvOnLoad() { QxvModuleStartUp(); }
__attribute__((destructor)) static void QxvOnUnload() { QxvModuleShutDown(); }
