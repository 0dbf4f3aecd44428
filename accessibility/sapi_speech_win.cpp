/*
 * Drives the system voice through IDispatch, with no compile-time binding to its interface. The
 * constructor starts COM and creates the voice object; speaking and cancelling both go through
 * call_speak(), which looks up the method by name and invokes it with different flags. close()
 * undoes the setup and can be called repeatedly.
 */
#include "accessibility/sapi_speech.h"

#include <stdexcept>
#include <string>

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include "util/text.h"

namespace vh2 {

namespace {
constexpr long SPF_ASYNC = 1;
constexpr long SPF_PURGEBEFORESPEAK = 2;

IDispatch* dispatch(void* p) { return static_cast<IDispatch*>(p); }
}  // namespace

SapiSpeech::SapiSpeech() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  com_ready_ = SUCCEEDED(hr);
  // RPC_E_CHANGED_MODE means this thread already runs COM in another mode, which still works.
  // com_ready_ stays false then, so close() does not undo an initialization that was not made
  // here.
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) throw std::runtime_error("COM could not start");
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"SAPI.SpVoice", &clsid))) {
    // A constructor that throws gets no destructor call, so COM is released by hand.
    close();
    throw std::runtime_error("SAPI.SpVoice is not registered");
  }
  IDispatch* voice = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&voice))) ||
      !voice) {
    close();
    throw std::runtime_error("SAPI.SpVoice could not be created");
  }
  voice_ = voice;
}

SapiSpeech::~SapiSpeech() { close(); }

bool SapiSpeech::call_speak(const std::string& text, long flags) {
  if (!voice_) return false;
  OLECHAR method[] = L"Speak";
  LPOLESTR names[] = {method};
  DISPID id = 0;
  if (FAILED(dispatch(voice_)->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  auto utf16 = utf8_to_utf16(text);
  BSTR bstr = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(utf16.data()), static_cast<UINT>(utf16.size()));
  // Arguments go in reverse order: flags, then the text.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = flags;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = bstr;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = dispatch(voice_)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                        nullptr, nullptr);
  VariantClear(&result);
  // The arguments are not cleared as variants, so the string is freed here, once.
  SysFreeString(bstr);
  return SUCCEEDED(hr);
}

bool SapiSpeech::speak(const std::string& text, bool interrupt) {
  // An interrupting line gets 1 | 2 = 3, a plain one 1.
  return call_speak(text, SPF_ASYNC | (interrupt ? SPF_PURGEBEFORESPEAK : 0));
}

bool SapiSpeech::cancel() {
  // Empty text with the purge flag drops what is pending and adds nothing to say.
  call_speak("", SPF_ASYNC | SPF_PURGEBEFORESPEAK);
  return true;
}

void SapiSpeech::close() {
  // The object must be released while COM is still up.
  if (voice_) dispatch(voice_)->Release();
  voice_ = nullptr;
  if (com_ready_) CoUninitialize();
  com_ready_ = false;
}

}  // namespace vh2
