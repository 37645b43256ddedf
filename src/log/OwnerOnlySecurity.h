#pragma once
// The security of the named objects a writer creates: an access list that lets the current
// user in and nobody else, and the test whether an existing object is the current user's.
#include <windows.h>

#include <vector>

namespace brisel3::log {

class OwnerOnlySecurity {
public:
    // For objects whose every right is the given access mask. Empty (Attributes() null) where
    // the process's user cannot be read.
    explicit OwnerOnlySecurity(DWORD access);
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() noexcept { return mUser.empty() ? nullptr : &mAttributes; }

    // False when the object's owner can be read and is neither the current user nor the
    // owner that the process gives its new objects; true when the platform names no owner.
    bool OwnedByCurrentUser(HANDLE object) const;

private:
    std::vector<BYTE> mUser;   // TOKEN_USER
    std::vector<BYTE> mOwner;  // TOKEN_OWNER
    std::vector<BYTE> mAcl;
    SECURITY_DESCRIPTOR mDescriptor{};
    SECURITY_ATTRIBUTES mAttributes{};
};

}  // namespace brisel3::log
