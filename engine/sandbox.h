// Confines a process of the reading program before PDFium parses its document, so that a fault in
// the parser that an attacker steers gains little: from then on it may read the descriptors it
// has and learn their status, allocate, write its messages and standard error, read (never write
// or create) files, change its own limits, and exit; any other system call (sockets, exec,
// ptrace, opening a file for writing, the status of a path, a folder's names, signals on input,
// another process's limits) kills it. Where the kernel offers Landlock, the files it may read are
// further confined to the font folders, which PDFium reads when a page uses a font that the
// document does not embed.
#pragma once

// Enters the sandbox; messages is the descriptor the process writes its messages to. False when
// the kernel refused the filter: the process is not confined.
bool EnterReadingSandbox(int messages);
// The same for the drawing process, which also waits on its requests (poll): its memory shared
// with the window comes in as descriptors and is mapped as any other memory.
bool EnterDrawingSandbox(int messages);
// The system-call filter of the reading alone, without Landlock: what the filter refuses by
// itself, on a kernel without Landlock.
bool LoadSandboxFilter(int messages, bool waitsForRequests);

// What a test asks of the reading process once it is confined: each of these must kill it.
// Followed by socket, write, exec, parent-limit, owner, signal-on-input, stat,
// stat-named-as-descriptor (a name with AT_EMPTY_PATH), statx, list-folder, access or readlink.
inline constexpr char kSandboxProbeArgument[] = "--sandbox-probe";
// parent: the process that started this one, as it was before the confinement.
bool ProbeSandbox(const char* what, int parent, int messages);
