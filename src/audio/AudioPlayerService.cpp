#include "audio/AudioPlayerService.h"

AudioPlayerService& AudioPlayerService::shared()
{
    static AudioPlayerService* service = new AudioPlayerService();
    return *service;
}
