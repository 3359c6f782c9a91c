// dev_gpio.cpp - gpio: a 4-byte output image stacked over mem. Storing the fourth byte
// publishes the image as the 4-byte zone 0xC00 of the lower device (defining the zone over the
// image, seeking there and writing the image, which marks the zone for its watchers).
// Positions index the image; bytes outside 0 to 3 are ignored. The gpio mutex serialises the
// writers of the one image.
#include "drivers/mem/dev_mem.h"
#include "kernel/sync.h"

namespace korvex {

static uint8_t s_image[GPIO_IMAGE];
static cyg_mutex_t s_gpio_mutex;

static int gpio_load(int) {
    kernel_mutex_init(&s_gpio_mutex, nullptr);
    return 0;
}

static int gpio_open(int16_t e, uint32_t) {
    open_file_table[e].position = 0;
    return 0;
}

static int gpio_close(int16_t) { return 0; }
static int gpio_never_ready(int16_t, open_file *) { return -1; }
static int32_t gpio_read(int16_t, void *, int32_t) { return -1; }

static void gpio_publish(int16_t lower) {
    const device_desc *d = open_file_table[lower].dev;
    if (!d)
        return;
    intptr_t zone[3] = {GPIO_ZONE, GPIO_IMAGE, (intptr_t)s_image};
    if (d->ioctl)
        d->ioctl(lower, MEM_DEFINE_ZONE, zone);
    if (d->seek)
        d->seek(lower, GPIO_ZONE, 0);
    if (d->write)
        d->write(lower, s_image, GPIO_IMAGE);
}

static int32_t gpio_write(int16_t e, const void *data, int32_t count) {
    open_file &f = open_file_table[e];
    int16_t lower = f.lower_write;
    if (!vfs_entry(lower))
        return -1;
    kernel_mutex_lock(&s_gpio_mutex);
    for (int32_t k = 0; k < count; k++) {
        int64_t index = (int64_t)(int32_t)f.position + k;
        if (index < 0 || index >= GPIO_IMAGE)
            continue;
        s_image[index] = ((const uint8_t *)data)[k];
        if (index == GPIO_IMAGE - 1)
            gpio_publish(lower);
    }
    kernel_mutex_unlock(&s_gpio_mutex);
    f.position += (uint32_t)count;
    return count;
}

static int32_t gpio_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    if (whence == 0)
        f.position = (uint32_t)offset;
    else if (whence == 1)
        f.position += (uint32_t)offset;
    else if (whence == 2)
        f.position -= (uint32_t)offset;
    return (int32_t)f.position;
}

static int gpio_ioctl(int16_t, uint32_t, intptr_t *) { return 0; }

constexpr device_desc dev_gpio_desc = [] {
    device_desc d{};
    d.name = "gpio\0";
    d.kind = NODE_BLOCK;
    d.load = gpio_load;
    d.open = gpio_open;
    d.close = gpio_close;
    d.read_ready = gpio_never_ready;
    d.write_ready = gpio_never_ready;
    d.read = gpio_read;
    d.write = gpio_write;
    d.seek = gpio_seek;
    d.ioctl = gpio_ioctl;
    return d;
}();

}  // namespace korvex
