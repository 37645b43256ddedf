#pragma once
// Calls into the client's own objects: its error object, early bound, and its application
// object, late bound by name. Failures throw AutomationError carrying the client's own error.
#include <string>

#include <ErrObject.h>

namespace brisel3::errorhandler {

long ReadErrorNumber(_ErrObject& error);
std::wstring ReadErrorSource(_ErrObject& error);
std::wstring ReadErrorDescription(_ErrObject& error);
// Raise with the number only, every optional argument passed as missing, so that the error
// object raises its current error again with the source and description it holds. Returns
// normally only when Raise reports success.
void RaiseAgain(_ErrObject& error, long number);

// The application object's EXEName, looked up by name, read with no arguments, as text.
std::wstring ReadExeName(IDispatch& application);

}  // namespace brisel3::errorhandler
