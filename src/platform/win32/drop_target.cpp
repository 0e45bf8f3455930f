#include "platform/win32/drop_target.hpp"

#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/com_object.hpp"

namespace pemtrix::platform::win32 {

namespace {

// Enter, over, leave and drop, with the dropped files' paths and the drop
// position in window coordinates. The host has nothing to do with a drop
// but take it, so it accepts it as a copy and goes no further.
class HostDropTarget final : public ComObject<IDropTarget, IID_IDropTarget> {
 public:
  HostDropTarget(HWND window, std::string label) : window_(window), label_(std::move(label)) {}

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    has_files_ = carries_files(data);
    *effect = has_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = has_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    has_files_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    const std::vector<std::wstring> paths = dropped_paths(data);
    POINT where{point.x, point.y};
    ScreenToClient(window_, &where);
    // Counts only: file names are the user's business, not a log's.
    OutputDebugStringA(("pemtrix: window '" + label_ + "' took a drop of " + std::to_string(paths.size()) +
                        " file(s) at " + std::to_string(where.x) + "," + std::to_string(where.y) + "\n")
                           .c_str());
    *effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    has_files_ = false;
    return S_OK;
  }

 private:
  static bool carries_files(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data && data->QueryGetData(&format) == S_OK;
  }

  static std::vector<std::wstring> dropped_paths(IDataObject* data) {
    std::vector<std::wstring> paths;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&format, &medium))) return paths;
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT index = 0; index < count; ++index) {
        std::wstring path(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, index, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(std::move(path));
      }
      GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return paths;
  }

  HWND window_;
  std::string label_;
  bool has_files_ = false;
};

struct Registration {
  HWND top;
  const std::string* label;
  std::vector<HWND>* registered;
};

BOOL CALLBACK register_on(HWND child, LPARAM argument) {
  const auto* registration = reinterpret_cast<const Registration*>(argument);
  // Only windows of this process can take a target; the engine's own are
  // kept from drops by its setting instead.
  DWORD process = 0;
  GetWindowThreadProcessId(child, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  RevokeDragDrop(child);
  auto* target = new HostDropTarget(registration->top, *registration->label);
  if (SUCCEEDED(RegisterDragDrop(child, target))) registration->registered->push_back(child);
  target->Release();  // the registration keeps its own reference
  return TRUE;
}

}  // namespace

DropRegistration::DropRegistration(HWND window, const std::string& label) {
  const Registration registration{window, &label, &windows_};
  register_on(window, reinterpret_cast<LPARAM>(&registration));
  EnumChildWindows(window, register_on, reinterpret_cast<LPARAM>(&registration));
}

DropRegistration& DropRegistration::operator=(DropRegistration&& other) noexcept {
  if (this != &other) {
    revoke();
    windows_ = std::move(other.windows_);
    other.windows_.clear();
  }
  return *this;
}

void DropRegistration::revoke() {
  for (const HWND window : windows_) RevokeDragDrop(window);
  windows_.clear();
}

}  // namespace pemtrix::platform::win32
