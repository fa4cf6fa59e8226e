// The text encoding that the system's own programs (its editors) take a plain text file to be in.
#pragma once

namespace quwei::os {

enum class TextSystem {
  kUtf8,           // POSIX: UTF-8
  kCodePage936,    // Windows whose ANSI code page is 936 (GBK)
  kOtherCodePage,  // Windows with any other ANSI code page
};

// Windows: GetACP() == 936 decides; POSIX: always kUtf8.
TextSystem CurrentTextSystem();

}  // namespace quwei::os
