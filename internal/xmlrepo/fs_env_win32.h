// The Windows FsEnv with its one setting, for tests: how long a replacement or removal that meets
// a sharing violation (another program holding the file without sharing it for deletion: an
// antivirus scanner, an editor) is retried before it fails. DefaultFsEnv() retries for
// kSharingRetry. Built on Windows only.
#pragma once

#include <chrono>
#include <memory>

#include "internal/xmlrepo/fs_env.h"

namespace mirvale::xmlrepo {

inline constexpr std::chrono::milliseconds kSharingRetry{3000};

std::unique_ptr<FsEnv> NewWin32FsEnv(std::chrono::milliseconds sharingRetry);

}  // namespace mirvale::xmlrepo
