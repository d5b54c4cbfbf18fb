/*
 * Passes the IMX678's register program and its frame, line-time, gain and ADC constants to
 * VRSWindowSensor, whose code does the work; this class adds no state or overrides of its own.
 */
#include "VRSImx678.h"

#include "VRSImx678Tables.h"

VRSImx678::VRSImx678(int index, uint16_t pid)
    : VRSWindowSensor(index, pid,
                      {.sensorClass = vrs::SensorClass::Imx678,
                       .initProgram = imx678::kInitProgram,
                       .frame = {.overhead = 40, .shutterLead = 0, .shutterMin = 3},
                       .floors = {.narrow = 6.8f, .wide = 7.25f, .bin2 = 6.8f},
                       .width8 = {712.8f, 0},
                       .width16 = {594.0f, 0},
                       .hcgBase = 83,
                       .adc = {.wideMode = 1, .readoutList = false}}) {}
