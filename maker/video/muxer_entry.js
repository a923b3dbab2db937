// What the video maker's Worker takes from the muxer: an MP4 or WebM file in memory, fed with
// the packets WebCodecs encoded.
export {
  BufferTarget,
  EncodedAudioPacketSource,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  WebMOutputFormat,
} from 'mediabunny';
