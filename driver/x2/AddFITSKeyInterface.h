// Extra keys the driver gives for the header of every FITS file the host writes.
#pragma once

#include "BasicStringInterface.h"

#define AddFITSKeyInterface_Name "x2.host.AddFITSKeyInterface/1.0"

// Keys come in three groups by value type, each read as a count followed by one call per index
// from 0 to count - 1. `writeFits` skips an entry whose key is left empty, and passes an empty
// comment on as no comment.
class AddFITSKeyInterface {
  public:
    virtual ~AddFITSKeyInterface() = default;
    virtual int countOfIntegerFields(int& count) = 0;
    virtual int valueForIntegerField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                     int& value) = 0;
    virtual int countOfDoubleFields(int& count) = 0;
    virtual int valueForDoubleField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                    double& value) = 0;
    virtual int countOfStringFields(int& count) = 0;
    virtual int valueForStringField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                    BasicStringInterface& value) = 0;
};
