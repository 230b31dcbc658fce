#include "engine/attack/wpn_weapon.h"

void wpnWEAPON::SendCommand(dsSTRID command, wpnCMD_DATA& data) { wpnSendCommand(*this, command, data); }

void wpnWEAPON::SendWpnCmd(const char* command, int32_t attack)
{
    wpnCMD_DATA data;
    data.attack = attack;
    SendCommand(dsSTRID(command ? command : ""), data);
}

dsSTRID wpnCamCorrectionRequestId()
{
    static const dsSTRID id("weapon__request_cam_corr");
    return id;
}

void wpnWEAPON::SetCameraCorrection(const wpnCAM_CORRECTION& correction)
{
    m_cameraCorrection = correction;
    if (m_answersCamera)
        return;
    Subscribe(wpnCamCorrectionRequestId(), &wpnWEAPON::OnCameraCorrection, this);
    m_answersCamera = true;
}

void wpnWEAPON::OnCameraCorrection(void* self, void* data)
{
    if (data)
        *static_cast<wpnCAM_CORRECTION*>(data) = static_cast<wpnWEAPON*>(self)->m_cameraCorrection;
}
