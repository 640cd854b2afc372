#pragma once
#include <memory>

#include "document/AddressMap.h"
#include "document/FactoryDefaults.h"
#include "document/FieldBinding.h"
#include "link/session/CUploadData.h"
#include "model/PanelModel.h"

namespace corvane::testing {

// The page values of a panel fresh from the factory, decoded as the
// program does after a model change.
struct FactoryPages {
    PanelModel model;
    std::unique_ptr<CUploadData> data = std::make_unique<CUploadData>();
    PageValues pages;

    explicit FactoryPages(uint8_t code)
    {
        model.SetModel(code);
        BuildEepromMap(model, *data);
        ResetToDefaults(model, *data);
        ImageToPages(*data, model.Snapshot(), pages);
    }
    PanelModelData Snap() const { return model.Snapshot(); }
};

} // namespace corvane::testing
