//! The transport: play, stop and locate on top of the engine.

use velmora_engine::Engine;

pub struct Transport {
    engine: Engine,
    playing: bool,
}

impl Transport {
    pub fn new(engine: Engine) -> Self {
        Transport {
            engine,
            playing: false,
        }
    }

    pub fn play(&mut self) {
        self.playing = true;
    }

    pub fn stop(&mut self) {
        self.playing = false;
    }

    pub fn is_playing(&self) -> bool {
        self.playing
    }

    /// Moves the play head to `millis` milliseconds.
    pub fn locate(&mut self, millis: u64) {
        let sample = self.engine.sample_rate().samples_in_millis(millis);
        self.engine.seek(sample);
    }

    /// The play head in milliseconds.
    pub fn position_millis(&self) -> u64 {
        self.engine.sample_rate().millis_at(self.engine.position())
    }

    /// Renders one block while playing; a stopped transport renders nothing.
    pub fn tick(&mut self, frames: usize) -> usize {
        if self.playing {
            self.engine.render(frames).frames()
        } else {
            0
        }
    }

    pub fn engine(&self) -> &Engine {
        &self.engine
    }
}

#[cfg(test)]
mod tests {
    use super::Transport;
    use velmora_engine::Engine;
    use velmora_model::Project;

    #[test]
    fn only_plays_when_started() {
        let mut transport = Transport::new(Engine::new(Project::new("demo")));
        assert_eq!(transport.tick(48), 0);
        transport.play();
        assert_eq!(transport.tick(48), 48);
        transport.stop();
        assert!(!transport.is_playing());
    }

    #[test]
    fn locates_in_milliseconds() {
        let mut transport = Transport::new(Engine::new(Project::new("demo")));
        transport.locate(1_500);
        assert_eq!(transport.engine().position(), 72_000);
        assert_eq!(transport.position_millis(), 1_500);
    }
}
