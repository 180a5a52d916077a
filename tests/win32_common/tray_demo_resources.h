// Resource identifiers of the tray demo, shared by its resource script and its C++ code.
#pragma once

#define QVR_DEMO_ICON 1
#define QVR_DEMO_DIALOG 100
#define QVR_DEMO_GROUP 1001
#define QVR_DEMO_LABEL 1002
#define QVR_DEMO_EDIT 1003
