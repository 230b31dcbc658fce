#include "engine/attack/wpn_weapon.h"

void wpnWEAPON::SendCommand(dsSTRID command, wpnCMD_DATA& data) { wpnSendCommand(*this, command, data); }

void wpnWEAPON::SendWpnCmd(const char* command, int32_t attack)
{
    wpnCMD_DATA data;
    data.attack = attack;
    SendCommand(dsSTRID(command ? command : ""), data);
}
