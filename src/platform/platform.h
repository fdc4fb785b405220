// Everything the core reaches outside itself, handed to it as one bundle of references.
#pragma once

#include "platform/alerts.h"
#include "platform/clocks.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/layout_check.h"
#include "platform/marker_port.h"
#include "platform/picture_check.h"
#include "platform/random_source.h"
#include "platform/researcher_log.h"
#include "platform/timers.h"

namespace kolt {

struct Platform {
    Tick_Clock& Ticks;
    Day_Clock& Day;
    Random_Source& Random;
    Timer_Factory& Timers;
    Marker_Port& Port;
    Alerts& Alert_Boxes;
    File_Store& Files;
    Display& View;
    Picture_Check& Pictures;
    Layout_Check& Text_Layout;
    Researcher_Log& Log;
};

}  // namespace kolt
