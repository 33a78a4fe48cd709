#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace ritmora::gtk {

// Owns one reference of a GObject; the reference count does the rest.
template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller already owns (a "transfer full" result).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of our own to a borrowed object.
    static GObjectPtr retain(T* object) {
        if (object) g_object_ref(object);
        return GObjectPtr(object);
    }

    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_) g_object_unref(object_);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Owns one reference of a value that is not a GObject (GBytes, boxed WebKit types), dropped
// with its own `Release`, e.g. GOwned<GBytes, g_bytes_unref>.
template <auto Release>
struct GReleaser {
    template <typename T>
    void operator()(T* value) const {
        Release(value);
    }
};
template <typename T, auto Release>
using GOwned = std::unique_ptr<T, GReleaser<Release>>;

// Owns a GError so no early return leaks one.
class GErrorPtr {
public:
    GErrorPtr() = default;
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    ~GErrorPtr() {
        if (error_) g_error_free(error_);
    }

    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const char* message() const { return error_ ? error_->message : ""; }

private:
    GError* error_ = nullptr;
};

// Owns a g_malloc'ed string.
class GCharPtr {
public:
    explicit GCharPtr(char* text) : text_(text) {}
    GCharPtr(const GCharPtr&) = delete;
    GCharPtr& operator=(const GCharPtr&) = delete;
    ~GCharPtr() { g_free(text_); }

    const char* get() const { return text_; }

private:
    char* text_;
};

}  // namespace ritmora::gtk
