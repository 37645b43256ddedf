#include "log/OwnerOnlySecurity.h"

#include <aclapi.h>

#include "shared/UniqueHandle.h"

namespace brisel3::log {

namespace {

std::vector<BYTE> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS which)
{
    DWORD needed = 0;
    ::GetTokenInformation(token, which, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!::GetTokenInformation(token, which, buffer.data(), needed, &needed)) return {};
    return buffer;
}

bool IsUserOrOwner(const std::vector<BYTE>& user, const std::vector<BYTE>& owner, PSID sid)
{
    if (!user.empty() && ::EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) return true;
    return !owner.empty() && ::EqualSid(sid, reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
}

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity(DWORD access)
{
    UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return;
    std::vector<BYTE> user = TokenInformation(token.get(), TokenUser);
    mOwner = TokenInformation(token.get(), TokenOwner);
    if (user.empty()) return;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const DWORD aclBytes = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
    mAcl.resize(aclBytes);
    auto* acl = reinterpret_cast<ACL*>(mAcl.data());
    if (!::InitializeAcl(acl, aclBytes, ACL_REVISION) || !::AddAccessAllowedAce(acl, ACL_REVISION, access, sid) ||
        !::InitializeSecurityDescriptor(&mDescriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&mDescriptor, TRUE, acl, FALSE))
        return;
    mAttributes = {sizeof mAttributes, &mDescriptor, FALSE};
    mUser = std::move(user);
}

bool OwnerOnlySecurity::OwnedByCurrentUser(HANDLE object) const
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    const UniqueLocalMemory held(descriptor);
    if (owner == nullptr || !::IsValidSid(owner)) return true;
    return IsUserOrOwner(mUser, mOwner, owner);
}

}  // namespace brisel3::log
