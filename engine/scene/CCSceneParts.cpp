// Small scene-graph parts without logic of their own worth a file.
#include "engine/scene/CCComponent.h"
#include "engine/scene/CCGridBase.h"

namespace engine {

CCGridBase* CCGridBase::create() { return static_cast<CCGridBase*>((new CCGridBase())->autorelease()); }

CCComponent* CCComponent::create(const char* name) {
    CCComponent* component = new CCComponent();
    component->setName(name);
    return autoreleasedIf(component, component->init());
}

}  // namespace engine
