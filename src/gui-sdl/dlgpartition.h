// The partition dialog: the first four partition images that XHDI offers the guest (path, partition id,
// flags), edited on a private copy of the settings and written back by Apply; also creates new, empty
// partition images.
#pragma once

#include "gui-sdl/dlgdisk.h"

class DlgPartition : public DlgImages {
  public:
    explicit DlgPartition(SGOBJ *objects);
    int processDialog() override;

    // Partition i's path, id and size texts from the copy and its image.
    void UpdateDiskParameters(int i);

    static constexpr int SHOWN = 4; // [PARTITION0] to [PARTITION3]

  private:
    void chosen(bool folder) override;
    void createImage() override;
    int apply();

    int index = -1; // the partition of the selector or of the image to create
};

DlgPartition *DlgPartitionOpen();
