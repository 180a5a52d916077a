// Resource identifiers of the Win32 layer's tests, shared by the resource script and C++.
#pragma once

#define QVR_TEST_ICON 1
#define QVR_TEST_DIALOG 100
#define QVR_TEST_GROUP_FILTERS 1001
#define QVR_TEST_CHECK_MESSAGE 1002
#define QVR_TEST_CHECK_PAGE 1003
#define QVR_TEST_GROUP_NETWORK 1004
#define QVR_TEST_LABEL_HOST 1005
#define QVR_TEST_EDIT_HOST 1006
