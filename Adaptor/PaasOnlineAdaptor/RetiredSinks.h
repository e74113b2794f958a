// Sinks and strategies taken back from the presence client: it may be inside a call on one at
// the moment it is removed (its registries call listeners without their lock), so a removed
// sink is kept, inert, until the process ends instead of being freed under that call. Only
// adaptors destroyed before the end of the process retire anything. Lock: one leaf mutex.
#pragma once

#include <memory>

void KeepRetiredSinkUntilExit(std::shared_ptr<void> retired);
