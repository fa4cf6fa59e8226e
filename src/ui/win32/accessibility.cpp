/*
 * Answers WM_GETOBJECT for a window's client area by wrapping the system's standard accessible
 * object in one of its own. AnswerGetObject creates the standard object, hands it to a new
 * OverridingAccessible together with a copy of the overrides, and turns that into the message
 * result through oleacc. From then on a reader's calls arrive at the wrapper, which changes name,
 * role and state for the object itself and forwards the rest. The wrapper is reference counted and
 * may outlive the call that made it, so it holds its own copies and references.
 */
#include "ui/win32/accessibility.h"

#include <oleacc.h>

#include <atomic>
#include <new>
#include <utility>

namespace quwei::ui::win32 {
namespace {

// Ours, not the import library's: with -static, the IID_IAccessible of MinGW's liboleacc.a came
// out as a garbage GUID, and every call with it gave E_NOINTERFACE.
constexpr IID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// A child given in another variant type, or with a nonzero id, is not the object itself, and the
// callers then leave the answer to the standard object.
bool IsSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The length is passed explicitly, so an empty text still gives an allocated, empty BSTR. Null
// therefore means only that memory ran out, which get_accName relies on.
BSTR NewBstr(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
}

// The standard object, with the overrides for the object itself (CHILDID_SELF); everything else,
// its children included, as the standard object answers.
class OverridingAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference to `standard` without an AddRef; the destructor gives it
  // back.
  OverridingAccessible(HWND hwnd, IAccessible* standard, AccessibleOverrides overrides)
      : hwnd_(hwnd), standard_(standard), overrides_(std::move(overrides)) {}
  ~OverridingAccessible() { standard_->Release(); }
  // A copy would release `standard_` a second time.
  OverridingAccessible(const OverridingAccessible&) = delete;
  OverridingAccessible& operator=(const OverridingAccessible&) = delete;

  // IUnknown. The standard object's other interfaces (IEnumVARIANT for its children, IOleWindow
  // for its window) are handed out as they are; never its marshalling ones, with which the
  // standard object would be marshalled in place of this one.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all three.
    // IUnknown must give the same pointer each time, since COM compares objects by it.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, kIidAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // The reference handed out here counts on the standard object; this object's count stays as it
    // is.
    if (IsEqualIID(iid, IID_IEnumVARIANT) || IsEqualIID(iid, IID_IOleWindow)) {
      return standard_->QueryInterface(iid, out);
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because `references_` is gone after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
    return standard_->Invoke(id, iid, lcid, flags, params, result, exception, argError);
  }

  // IAccessible: the overridden properties
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // A given name wins, even with `nameIsText` set; an empty one with `nameIsText` reads the
    // window's text at the time of the call; an empty one without it leaves the standard name.
    if (!IsSelf(child) || (overrides_.name.empty() && !overrides_.nameIsText)) {
      return standard_->get_accName(child, name);
    }
    if (!name) return E_INVALIDARG;
    *name = nullptr;
    try {  // nothing may unwind into the caller, the RPC stub of a screen reader's call
      *name = NewBstr(overrides_.name.empty() ? WindowText() : overrides_.name);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child) || overrides_.role == 0) return standard_->get_accRole(child, role);
    if (!role) return E_INVALIDARG;
    // VariantInit sets the type without freeing old contents: an out parameter may arrive
    // uninitialised.
    VariantInit(role);
    role->vt = VT_I4;
    role->lVal = overrides_.role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    // The standard object is asked first because the overrides only adjust its current state,
    // which changes as the window does.
    const HRESULT hr = standard_->get_accState(child, state);
    if (FAILED(hr) || !IsSelf(child) || !state || state->vt != VT_I4) return hr;
    // Removal comes last, so a bit in both masks ends up cleared. For a label, a standard state of
    // 0x100000 (focusable) becomes 0x100040 with read-only added, then 0x40 with focusable
    // removed.
    state->lVal = (state->lVal | overrides_.statesAdded) & ~overrides_.statesRemoved;
    return hr;
  }

  // IAccessible: the standard object's
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  // If the answer is CHILDID_SELF, the caller takes it as relative to the object it asked, so it
  // leads back to this one and its overrides.
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  // Leaves `overrides_` alone, so an overridden name still reads the same afterwards.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // GetWindowTextW needs room for the terminator and counts it in the size but not in its result:
  // "OK" gives a buffer of 3, n = 2 and a text of 2. An empty text or a failure gives 0 and so an
  // empty string.
  std::u16string WindowText() const {
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, u'\0');
    const int n = GetWindowTextW(hwnd_, reinterpret_cast<wchar_t*>(text.data()),
                                 static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
  }

  HWND hwnd_;
  IAccessible* standard_;
  AccessibleOverrides overrides_;
  // Starts at the creator's own reference, which AnswerGetObject drops once the result is made.
  std::atomic<ULONG> references_{1};
};

}  // namespace

LRESULT AnswerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam,
                        const AccessibleOverrides& overrides) {
  // The object id is a 32-bit value, sign-extended or not on 64-bit Windows.
  if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(hwnd, OBJID_CLIENT, kIidAccessible,
                                       reinterpret_cast<void**>(&standard))) ||
      !standard) {
    return 0;
  }
  OverridingAccessible* object = nullptr;
  try {
    // If this throws, in the allocation or in copying the overrides, the constructor has not run
    // and nobody owns `standard` yet, so the handler must release it.
    object = new OverridingAccessible(hwnd, standard, overrides);
  } catch (const std::bad_alloc&) {
    standard->Release();
    return 0;
  }
  // The result holds its own reference to the object, until the reader takes it.
  const LRESULT result = LresultFromObject(kIidAccessible, wParam, object);
  // Drops the creator's reference. Where LresultFromObject failed and kept none, this deletes the
  // object, and the standard one is released with it.
  object->Release();
  // A failure comes back as a negative error code; as 0 it makes the window procedures fall
  // through to their default handling.
  return result > 0 ? result : 0;
}

}  // namespace quwei::ui::win32
