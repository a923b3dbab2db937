// The music's last step: plays the chunks the program's thread posts, in order, after a
// prebuffer that rides out a busy page. When the queue runs dry it plays silence and waits
// for a prebuffer again rather than stuttering chunk by chunk.
class TovraMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.prebuffer = (options && options.processorOptions && options.processorOptions.prebuffer) || 0;
    this.queue = [];
    this.offset = 0;
    this.queued = 0;
    this.playing = false;
    this.port.onmessage = (event) => {
      const chunk = event.data; // interleaved stereo
      this.queue.push(chunk);
      this.queued += chunk.length / 2;
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] || out[0];
    if (!this.playing) {
      if (this.queued < this.prebuffer || this.queued === 0) {
        return true;
      }
      this.playing = true;
    }
    let at = 0;
    while (at < left.length && this.queue.length) {
      const chunk = this.queue[0];
      const frames = chunk.length / 2;
      const take = Math.min(left.length - at, frames - this.offset);
      for (let i = 0; i < take; ++i) {
        left[at + i] = chunk[2 * (this.offset + i)];
        right[at + i] = chunk[2 * (this.offset + i) + 1];
      }
      at += take;
      this.offset += take;
      this.queued -= take;
      if (this.offset === frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (at < left.length) {
      this.playing = false;
    }
    return true;
  }
}

registerProcessor('tovra-music', TovraMusic);
