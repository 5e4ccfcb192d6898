#pragma once

// Lists the program among the applications for PDF files of this user. Silent on failure.
void RegisterOpenWithDesktop();
