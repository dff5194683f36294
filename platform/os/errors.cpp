/*
 * Translates errno values into this module's result codes. CodeFromErrno maps several errors to
 * one code: ENOTDIR, ENAMETOOLONG and ELOOP all become kPathNotFound. Any errno not listed becomes
 * kGeneralFailure. CodeFromOpenErrno passes ENOENT, with the name, to internal::NotFoundCode and
 * sends every other errno to CodeFromErrno.
 */
#include "platform/os/errors.h"

#include <cerrno>

#include "os_state.h"

namespace zl::os {

int CodeFromErrno(int err, bool writing) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EXDEV:
      return kNotSameDevice;
    case EROFS:
      return kWriteProtected;
    case EIO:
      // The writing flag decides only this case: EIO becomes a write fault or a read fault.
      return writing ? kWriteFault : kReadFault;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case ENOLCK:
      return kSharingBufferExceeded;
    case EEXIST:
      return kFileExists;
    case EINVAL:
    case EOVERFLOW:
      return kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENOTEMPTY:
      return kDirNotEmpty;
    default:
      return kGeneralFailure;
  }
}

int CodeFromOpenErrno(int err, const std::string& name, bool writing) {
  return err == ENOENT ? internal::NotFoundCode(name) : CodeFromErrno(err, writing);
}

}  // namespace zl::os
