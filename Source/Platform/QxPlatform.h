// QxPlatform.h - everything the platform layer offers, in one include.
#pragma once

#include "QxAscii.h"
#include "QxAssert.h"
#include "QxCom.h"
#include "QxComObject.h"
#include "QxDate.h"
#include "QxGuid.h"
#include "QxHResult.h"
#include "QxKernel.h"
#include "QxLocale.h"
#include "QxOleAuto.h"
#include "QxRegistry.h"
#include "QxTypeInfo.h"
#include "QxTypes.h"
#include "QxUnknown.h"
