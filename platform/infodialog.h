// The small dialogs of the page-number box and of labelled facts.
#pragma once

#include "platform/platform.h"

bool AskPageNumberDialog(QWidget* owner, int current, int count, int& page);
void ShowInformationDialog(QWidget* owner, const QString& title, const Platform::InfoRows& rows);
