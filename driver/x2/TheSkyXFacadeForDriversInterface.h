// The host's services for drivers, reached by command code.
#pragma once

class TheSkyXFacadeForDriversInterface {
  public:
    virtual ~TheSkyXFacadeForDriversInterface() = default;
    // X2FacadeCommand::GetModalUi with the driver's X2GUIEventInterface as `in` stores
    // an X2GUIInterface* in `*out`; X2FacadeCommand::ReleaseModalUi with that
    // X2GUIInterface* as `in` releases it.
    virtual int doCommand(int command, void* in, void** out) = 0;
};
