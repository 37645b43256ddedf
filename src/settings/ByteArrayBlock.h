#pragma once
// The bytes of a client's byte array (a SAFEARRAY of VT_UI1, as classic clients hold it)
// that SaveBinary stores, from the lower bound upwards.
#include <windows.h>
#include <oleauto.h>

#include "shared/SafeArrayLock.h"

namespace brisel3 {

class ByteArrayBlock {
public:
    // Raises 9 for an array without bounds (a null array), without elements or with more than
    // one dimension, 6 for a bound outside -32768..32767 or more than 32767 bytes, 13 for an
    // array whose elements are not single bytes. The array stays locked while the object lives.
    explicit ByteArrayBlock(SAFEARRAY* array);

    const BYTE* Data() const noexcept { return data_; }
    DWORD Count() const noexcept { return count_; }

private:
    SafeArrayLock lock_;
    const BYTE* data_ = nullptr;
    DWORD count_ = 0;
};

}  // namespace brisel3
