#include "log/Lib_WriteLog.h"

namespace brisel3 {

void WriteLog(std::wstring_view) {}

}  // namespace brisel3
