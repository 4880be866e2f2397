#include "game/app/registration.h"

#include "engine/audio/audio_source.h"
#include "engine/render/components.h"

namespace game {

void RegisterAllComponents(engine::ComponentRegistry& registry) {
    engine::RegisterRenderComponents(registry);
    engine::RegisterAudioComponents(registry);
}

}  // namespace game
