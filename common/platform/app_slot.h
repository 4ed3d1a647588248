#pragma once
#include <utility>

// The one process-wide object behind an interface: Default unless another
// object was put in its place (tests do that). For use on the GUI thread.
template <typename Interface, typename Default> class AppSlot {
public:
    static Interface &Get()
    {
        static Default fallback;
        return installed_ ? *installed_ : fallback;
    }
    // Puts an object in place (nullptr brings back the default) and returns
    // the one that was in place before; the caller keeps ownership.
    static Interface *Set(Interface *object) { return std::exchange(installed_, object); }

private:
    static inline Interface *installed_ = nullptr;
};

// Puts an object in place for the lifetime of the scope.
template <typename Interface, Interface *(*Set)(Interface *)> class ScopedAppObject {
public:
    explicit ScopedAppObject(Interface &object) : previous_(Set(&object)) { }
    ~ScopedAppObject() { Set(previous_); }
    ScopedAppObject(const ScopedAppObject &) = delete;
    ScopedAppObject &operator=(const ScopedAppObject &) = delete;

private:
    Interface *previous_;
};
