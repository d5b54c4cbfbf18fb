/*
 * Makes a dialog service for one command and destroys it for the other.
 */
#include "HostFacade.h"

#include "x2/X2Types.h"

int HostFacade::doCommand(int command, void* in, void** out) {
    switch (command) {
        case X2FacadeCommand::GetModalUi:
            if (!out) return kUnknownCommand;
            *out = static_cast<X2GUIInterface*>(
                new UiDialogService(static_cast<X2GUIEventInterface*>(in), uiSearchPath_, script_, log_));
            return 0;
        case X2FacadeCommand::ReleaseModalUi:
            // The cast names the type GetModalUi stored, since a void pointer cannot adjust
            // itself.
            delete static_cast<X2GUIInterface*>(in);
            return 0;
        default:
            return kUnknownCommand;
    }
}
