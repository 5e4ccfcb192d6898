// Confines the reading process once its document is open, so that a fault in the parser that
// an attacker steers gains little: from then on it may read the descriptors it has, allocate,
// write its messages and standard error, read (never write or create) files, and exit; any
// other system call (sockets, exec, ptrace, opening a file for writing) kills it. Where the
// kernel offers Landlock, the files it may read are further confined to the font folders,
// which PDFium scans when a page uses a font that the document does not embed.
#pragma once

// Enters the sandbox; messages is the descriptor the process writes its messages to. False when
// the kernel refused the filter (the process then reads unconfined, as before).
bool EnterReadingSandbox(int messages);
// The same for the drawing process, which also waits on its requests (poll): its memory shared
// with the window comes in as descriptors and is mapped as any other memory.
bool EnterDrawingSandbox(int messages);

// What a test asks of the reading process once it is confined: each of these must kill it.
inline constexpr char kSandboxProbeArgument[] = "--sandbox-probe";  // followed by socket, write or exec
bool ProbeSandbox(const char* what);
