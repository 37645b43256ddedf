/*
 * Checks a client's array, locks it, then exposes its own memory without copying, so the pointer
 * is valid only while the lock is held.
 */
#include "settings/ByteArrayBlock.h"

#include "settings/BinaryBlockLimits.h"
#include "shared/AutomationError.h"
#include "shared/ErrorNumbers.h"

namespace brisel3 {

ByteArrayBlock::ByteArrayBlock(SAFEARRAY* array)
{
    const UINT dimensions = array ? ::SafeArrayGetDim(array) : 0;
    LONG lower = 0;
    LONG upper = 0;
    if (dimensions > 0 && (FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper))))
        RaiseError(err::SubscriptOutOfRange);
    if (const long error = BinaryBlockError(dimensions, lower, upper)) RaiseError(error);
    // A null array has already been refused above, as it counts as zero dimensions.
    if (::SafeArrayGetElemsize(array) != 1) RaiseError(err::TypeMismatch);

    lock_ = SafeArrayLock(array);
    void* first = nullptr;
    if (!lock_.locked() || FAILED(::SafeArrayPtrOfIndex(array, &lower, &first))) RaiseError(err::SubscriptOutOfRange);
    data_ = static_cast<const BYTE*>(first);
    // The checked bounds leave 1 to 32767 here; bounds -2 to 3 give 6.
    count_ = static_cast<DWORD>(upper - lower + 1);
}

}  // namespace brisel3
