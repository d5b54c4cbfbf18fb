/*
 * Sets up the shared window-sensor driver for the IMX664: the constructor hands VRSWindowSensor
 * this sensor's register program and its frame, line-time, gain and ADC constants, and the class
 * overrides nothing.
 */
#include "VRSImx664.h"

#include "VRSImx664Tables.h"

VRSImx664::VRSImx664(int index, uint16_t pid)
    : VRSWindowSensor(index, pid,
                      {.sensorClass = vrs::SensorClass::Imx664,
                       .initProgram = imx664::kInitProgram,
                       .frame = {.overhead = 54, .shutterLead = 1, .shutterMin = 8},
                       .floors = {.narrow = 4.7f, .wide = 6.35f, .bin2 = 4.7f},
                       .width8 = {475.2f, 0.56f},
                       .width16 = {396.0f, 0.57f},
                       .hcgBase = 153,
                       .adc = {.wideMode = 2, .readoutList = true}}) {}
