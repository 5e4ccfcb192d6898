// Standard input as a file: "-" on a command line names it, and a pipe cannot be read by position
// or handed to the reading process.
#pragma once

// A descriptor of an anonymous file holding all of standard input, at its start; -1 when it
// cannot be read or stored.
int CopyStandardInput();
