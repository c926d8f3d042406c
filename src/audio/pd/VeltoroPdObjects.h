#pragma once

// Registration of Veltoro's own Pure Data objects.
//
// veltoro_pd_objects_setup() starts the engine if needed and registers every class
// once; later calls do nothing. The audio service calls it before opening the patch.

#ifdef __cplusplus
extern "C" {
#endif

void veltoro_pd_objects_setup(void);

// One registration routine per class, as the engine expects.
void helmholtz_tilde_setup(void);
void bandlimited_tilde_setup(void);
void history_setup(void);
void ntof_setup(void);
void fton_setup(void);
void tabstretch_tilde_setup(void);

#ifdef __cplusplus
}
#endif
