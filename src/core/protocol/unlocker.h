#pragma once

#include <functional>

class BaseProtocol;

// The gate every sensitive write passes first. The procedure that asks the user to hold
// the unlock keys belongs to the interface; it installs itself here, so the core (and
// tests) can run without it.
class Unlocker {
public:
    using Implementation = std::function<void(BaseProtocol&)>;

    // Returns once the keyboard is unlocked; errors of the procedure reach the caller.
    static void unlock(BaseProtocol& keyboard);
    // Replaces the procedure; an empty function restores the default, which returns for
    // an unlocked keyboard and raises an error for a locked one. Returns the previous one.
    static Implementation set_implementation(Implementation impl);
};
