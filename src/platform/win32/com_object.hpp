#pragma once

// The two COM helpers the WebView2 window needs: a reference that releases
// itself, and a handler object that answers one callback interface with a
// function (the WebView2 SDK's completion and event handlers).

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace pemtrix::platform::win32 {

template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // For a function that hands back a new reference through an out parameter.
  Interface** put() {
    reset();
    return &pointer_;
  }
  // Keeps a reference of its own to a pointer someone else owns.
  void share(Interface* pointer) {
    if (pointer) pointer->AddRef();
    reset();
    pointer_ = pointer;
  }
  void reset() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

// IUnknown for an object that implements one COM interface, whose interface
// id kIid is as the platform's header declares it. Starts with one
// reference, which its maker hands over or releases.
template <typename Interface, const IID& kIid>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// A handler object answering the one Invoke of its interface with a function
// (the WebView2 SDK's completion and event handlers). Args are Invoke's
// parameters.
template <typename Interface, const IID& kIid, typename... Args>
class Callback final : public ComObject<Interface, kIid> {
 public:
  static Interface* make(std::function<HRESULT(Args...)> invoke) {
    return new Callback(std::move(invoke));
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  explicit Callback(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}

  std::function<HRESULT(Args...)> invoke_;
};

}  // namespace pemtrix::platform::win32
